#pragma once
// Notification of input-method compositions: every registered listener hears when a composition
// starts or changes (true) and when it ends (false), in any window of the program.
#include <QtGlobal>

#include <functional>

using TIMEStartEndNotifyEvent = std::function<void(qintptr AWnd, bool AStart)>;

// A listener is known by its owner: adding an owner twice keeps one entry, removing an owner that
// is not there changes nothing.
void AddIMEStartEndNotify(const void* AOwner, TIMEStartEndNotifyEvent AHandler);
void RemoveIMEStartEndNotify(const void* AOwner);
// Calls every listener in the order of registration.
void NotifyIMEStartEnd(qintptr AWnd, bool AStart);
int IMEStartEndNotifyCount();

// The application-wide watch of input-method events (pre-edit begun or changed: start; commit or
// cancel: end). Installed once at start-up; needs the application object.
void InstallIMEStartEndHook();
void RemoveIMEStartEndHook();
