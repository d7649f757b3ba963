#pragma once
// SProgramServices: what the program's windows are handed instead of reaching
// for process-wide objects. CTarvonApp makes the one value at start-up (its
// members stay the application's) and hands it to the main frame and to every
// frame and window factory of the document templates, which pass it on to the
// frames they make. program_services.cpp lists what stays process-wide and
// why.
//
// Any member may be null in a unit test that builds a window alone; the
// windows then do without (no application: no shared settings, no history).
//
// Threads: the window thread only; what worker threads reach is behind the
// accessors of platform/core/user_prompt.h and dbaccess/handler/request_wait.h.

class CTarvonApp;
class KCommandRegistry;
class KDocTemplateRegistry;

struct SProgramServices {
    // The application: the cached settings, the open documents, the execution
    // history, the Quick Diff slots, the favourites and the usage counters.
    CTarvonApp* app = nullptr;
    // The main frame's command registry: the actions of the main frame's
    // menus and toolbars, of the template menus its MDI children show and of
    // their toolbars. A top-level frame of its own (results, plan) routes
    // through a registry of its own instead.
    KCommandRegistry* commands = nullptr;
    // The document templates and the open documents.
    KDocTemplateRegistry* templates = nullptr;
};
