#pragma once

#include <string>

#include <ffsearch/host/Export.h>

/// LumoUtils holds the environment's utility pieces: the critical-section guard, its lock object and
/// the utility exception.
namespace LumoUtils {

/// UtilsException is the utility library's exception: an error code and a free message text. It has
/// no base class, so a handler must name it to catch it. Only MutexLockFailed is raised here.
class FFS_EXPORT UtilsException {
public:
    /// EErrorCode names the utility library's errors.
    enum EErrorCode : int {
        NoError = 0,
        Unknown = 1,
        NoMemory = 2,
        NoMutex = 3,
        MutexLockFailed = 4,
        MutexOperationFailed = 5,
        NoSemaphore = 6,
        SemaphoreWaitFailed = 7,
        SemaphorePostFailed = 8,
        SemaphoreOperationFailed = 9,
        NoThread = 10,
        ThreadWaitFailed = 11,
    };

    /// Makes the exception of `code` with an empty message.
    explicit UtilsException(EErrorCode code);
    /// Makes the exception of `code` with `message`.
    UtilsException(EErrorCode code, std::string message);
    /// Copies code and message.
    UtilsException(const UtilsException& other);
    virtual ~UtilsException();

    /// GetCode gives the error code.
    virtual EErrorCode GetCode() const;
    /// GetCodeText gives the description of the code, "INVALID" for a value outside the table.
    virtual std::string GetCodeText() const;
    /// GetMessageText gives the message text, possibly empty.
    virtual const std::string& GetMessageText() const;
    /// GetDescription gives code text " (" message ")".
    virtual std::string GetDescription() const;
    /// GetReport gives "Utils Exception: Error[<code>,<name>] Message[<message>]".
    virtual std::string GetReport() const;

private:
    EErrorCode m_code;
    std::string m_message;
};

}  // namespace LumoUtils
