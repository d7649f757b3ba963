#pragma once
// SScopedEnvironment: environment variables changed for the life of the
// object; each one is put back as it was before its first change, and one
// that was unset is unset again. POSIX only, without Qt or GoogleTest, so
// every test binary and bench can use it.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class SScopedEnvironment {
public:
    SScopedEnvironment() = default;
    ~SScopedEnvironment() {
        Restore();
    }
    SScopedEnvironment(const SScopedEnvironment&) = delete;
    SScopedEnvironment& operator=(const SScopedEnvironment&) = delete;

    void Set(const std::string& name, const std::string& value) {
        Save(name);
        setenv(name.c_str(), value.c_str(), /*overwrite=*/1);
    }
    void Unset(const std::string& name) {
        Save(name);
        unsetenv(name.c_str());
    }
    // Puts every changed variable back, the last changed first; the object
    // can then be used again.
    void Restore() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), /*overwrite=*/1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
        m_saved.clear();
    }

private:
    // Only the value before the first change is kept: a second Set of the same
    // name must not make its own earlier value the one restored.
    void Save(const std::string& name) {
        for (const auto& saved : m_saved) {
            if (saved.first == name) {
                return;
            }
        }
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};
