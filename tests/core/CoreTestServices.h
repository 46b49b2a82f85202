#pragma once
// Services the core tests install in place of the widget layer: a message recorder that answers
// with chosen buttons, a scripted browse provider, and a private settings root.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <functional>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/uAccMessage.h"
#include "platform/win/shell_folders.h"

namespace coretest {

// Records every message box and answers with the next queued result (the box's default button
// when none is queued).
class MessageRecorder : public IMessageService {
public:
    MessageRecorder() { previous_ = SetMessageService(this); }
    ~MessageRecorder() override { SetMessageService(previous_); }

    QList<TMessage2InfoRec> boxes;
    QList<TMessageInfoRec> simpleBoxes;
    QList<Integer> answers;

    Integer showMessageBox2(TMessage2InfoRec& rec) override {
        boxes.append(rec);
        if (!answers.isEmpty()) return answers.takeFirst();
        return MsgDlgButtonResult(DefaultButton(rec));
    }
    Integer showMessageBox(TMessageInfoRec& rec) override {
        simpleBoxes.append(rec);
        return answers.isEmpty() ? Integer(mrOk) : answers.takeFirst();
    }
    QString lastText() const { return boxes.isEmpty() ? QString() : MessageText(boxes.last()); }

private:
    IMessageService* previous_ = nullptr;
};

// Answers the browse dialogs from a script: each answer is (accepted, chosen path or name).
class BrowseScript : public IBrowseProvider {
public:
    BrowseScript() { previous_ = SetBrowseProvider(this); }
    ~BrowseScript() override { SetBrowseProvider(previous_); }

    struct Answer {
        bool accepted;
        QString value;
    };
    QList<Answer> answers;
    QStringList titles;
    QStringList initialValues;

    bool selectFolder(const QString& title, const QString&, QString& folder) override {
        return answer(title, folder);
    }
    bool selectComputer(const QString& title, QString& name) override { return answer(title, name); }

private:
    bool answer(const QString& title, QString& value) {
        titles.append(title);
        initialValues.append(value);
        if (answers.isEmpty()) return false;
        const Answer a = answers.takeFirst();
        if (a.accepted) value = a.value;
        return a.accepted;
    }
    IBrowseProvider* previous_ = nullptr;
};

// Points the settings root (registry.ini, secrets.ini, the shell folders) at a fresh temporary
// folder for the lifetime of the object.
class ScopedSettingsRoot {
public:
    ScopedSettingsRoot() {
        hadOld_ = qEnvironmentVariableIsSet(platform::kSettingsRootVariable);
        old_ = qgetenv(platform::kSettingsRootVariable);
        qputenv(platform::kSettingsRootVariable, dir_.path().toLocal8Bit());
    }
    ~ScopedSettingsRoot() {
        if (hadOld_) qputenv(platform::kSettingsRootVariable, old_);
        else qunsetenv(platform::kSettingsRootVariable);
    }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.file(name); }
    void write(const QString& name, const QByteArray& bytes) const;

private:
    testsupport::TempDir dir_;
    bool hadOld_ = false;
    QByteArray old_;
};

inline void ScopedSettingsRoot::write(const QString& name, const QByteArray& bytes) const {
    QFile f(file(name));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// The bytes of a file (empty when it cannot be read), and a file written with the given bytes.
inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace coretest
