#include "datamgmt/DataCommand.h"

#include <exception>

#include "core/uAccFunction.h"
#include "core/uAccMessage.h"
#include "platform/ibx/ibx.h"

void RunDataCommand(const QString& AContext, const std::function<void()>& ACommand) {
    try {
        ACommand();
    } catch (const platform::ibx::EIBError& e) {
        HandleDbError(e, AContext, QStringLiteral("処理中にデータベースのエラーが発生しました。"), true);
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        ShowMessageText(1, text.isEmpty() ? QStringLiteral("処理中にエラーが発生しました。") : text);
    } catch (...) {
        ShowMessageText(1, QStringLiteral("処理中にエラーが発生しました。"));
    }
}
