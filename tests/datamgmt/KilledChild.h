#pragma once
// A command run in a child process of this test program, to be killed (SIGKILL) in the middle of
// it: the child is one test that exists only in the child (registered when an environment
// variable of its own is set), and it says a word on a line of its own right before the command
// and another, what it reports and the milliseconds it took, on one line after it.
#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "TestSupport.h"

namespace killedchild {

class Child {
public:
    // Starts the test `test` ("Suite.Name") with `env` and waits until it says `before`.
    Child(const QString& test, const QProcessEnvironment& env, const QByteArray& before, const QByteArray& after)
        : word_(before), after_(after + ' ') {
        process_.setProcessEnvironment(env);
        process_.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
        EXPECT_TRUE(process_.waitForStarted(testsupport::ChildDeadlineMs));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::ChildDeadlineMs);
        while (!out_.contains(word_ + '\n') && process_.state() == QProcess::Running &&
               std::chrono::steady_clock::now() < deadline) {
            process_.waitForReadyRead(1000);
            out_ += process_.readAllStandardOutput();
        }
        started_ = out_.contains(word_ + '\n');
        EXPECT_TRUE(started_) << out_.toStdString() << process_.readAllStandardError().toStdString();
    }
    ~Child() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(testsupport::ChildDeadlineMs);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return started_; }
    // Lets the command end: the words it said after `after` (the milliseconds last), empty when
    // nothing.
    QList<QByteArray> finish() {
        EXPECT_TRUE(process_.waitForFinished(testsupport::ChildDeadlineMs));
        out_ += process_.readAllStandardOutput();
        const qsizetype at = out_.indexOf(after_);
        EXPECT_GE(at, 0) << out_.toStdString() << process_.readAllStandardError().toStdString();
        return at < 0 ? QList<QByteArray>() : out_.mid(at + after_.size()).split('\n').first().trimmed().split(' ');
    }
    // Kills the child `ms` milliseconds from now unless it has ended by then; whether it was killed.
    bool killAfter(int ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        const bool running = process_.state() == QProcess::Running;
        if (running) ::kill(pid_t(process_.processId()), SIGKILL);
        process_.waitForFinished(testsupport::ChildDeadlineMs);
        return running;
    }

private:
    QByteArray word_, after_;
    QProcess process_;
    QByteArray out_;
    bool started_ = false;
};

} // namespace killedchild
