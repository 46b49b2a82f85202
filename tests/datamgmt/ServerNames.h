#pragma once
// The names a program may give the database server on its own computer. "localhost" reaches it
// over TCP; "127.0.0.1" stands for this computer's engine (local paths, the local protocol), and
// the roads that still go to the server by that name must find what this computer's engine left
// for it readable and writable by the server's user.
#include <QString>

#include <gtest/gtest.h>

#include <string>

#include "core/uAccRecord.h"

namespace servernames {

inline const char* const kNames[] = {"localhost", "127.0.0.1"};

// Names the server for the test; the engine of this process runs the file procedures for
// "127.0.0.1", on the server's data root as on the server's own computer.
inline void use(const char* name) {
    SysDef.SERVERNAME = QString::fromLatin1(name);
    qputenv("OVREN_FILEOPS_ROOT", qgetenv("FB_TEST_FILEOPS_ROOT"));
}

// A server fixture run once per name.
template <class Fixture>
class Named : public Fixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        Fixture::SetUp();
        use(this->GetParam());
    }
};

inline std::string rowName(const ::testing::TestParamInfo<const char*>& info) {
    return QString::fromLatin1(info.param) == QLatin1String("localhost") ? "Localhost" : "LoopbackAddress";
}

} // namespace servernames
