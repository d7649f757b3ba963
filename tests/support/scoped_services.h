#pragma once
// SScopedServices: for a test below the application, the process-wide
// services the program installs at start-up (shell/program_services.cpp),
// installed for the object's life as a run without windows has them:
// prompts from worker threads answered by a scripted user (no and cancel
// unless answers are queued with Prompt()), synchronous requests waited for
// by blocking the test's thread. Afterwards the services before it are back.
// Without them the first prompt or synchronous request asserts.
//
//     class QueryRoadTest : public ::testing::Test {
//         SScopedServices m_services; // before the handler, so it outlives it
//         KConnectionHandler m_handler;
//     };

#include <memory>

#include "dbaccess/handler/request_wait.h"
#include "platform/core/user_prompt.h"

class SScopedServices {
public:
    SScopedServices() = default;
    SScopedServices(const SScopedServices&) = delete;
    SScopedServices& operator=(const SScopedServices&) = delete;

    KScriptedUserPrompt& Prompt() {
        return *m_prompt;
    }

private:
    std::shared_ptr<KScriptedUserPrompt> m_prompt = std::make_shared<KScriptedUserPrompt>();
    KUserPromptScope m_prompt_scope{m_prompt};
    KSyncRequestWaitScope m_wait_scope;
};
