#pragma once
// Sets (or removes) an environment variable for the life of the object and restores it after,
// so that tests moving the settings root do not leak into each other.
#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <optional>

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<QString>& value) : name_(name) {
        if (qEnvironmentVariableIsSet(name))
            previous_ = qgetenv(name);
        if (value)
            qputenv(name, value->toLocal8Bit());
        else
            qunsetenv(name);
    }
    ~ScopedEnvironment() {
        if (previous_)
            qputenv(name_, *previous_);
        else
            qunsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<QByteArray> previous_;
};
