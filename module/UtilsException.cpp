/*
 * Turns an error code and a message into readable texts. A code's name and description come from
 * one table indexed by the code, with a fixed pair standing in for codes outside it. The
 * description joins the code's text and the message, while the report shows the code's number and
 * name beside the message.
 */
#include <sstream>
#include <utility>

#include <ffsearch/module/UtilsException.h>

namespace LumoUtils {
namespace {

struct CodeInfo {
    const char* name;
    const char* text;
};

// A row's position is its code, so the rows must follow the order of EErrorCode: row 4 belongs to
// MutexLockFailed. A new code needs its row at the same position.
constexpr CodeInfo kCodes[] = {
    {"NoError", "No error"},
    {"Unknown", "Unknown error"},
    {"NoMemory", "No memory available"},
    {"NoMutex", "No mutex available"},
    {"MutexLockFailed", "Could not lock mutex"},
    {"MutexOperationFailed", "Mutex operation failed"},
    {"NoSemaphore", "No semaphore available"},
    {"SemaphoreWaitFailed", "Could not wait for semaphore"},
    {"SemaphorePostFailed", "Could not post semaphore"},
    {"SemaphoreOperationFailed", "Semaphore operation failed"},
    {"NoThread", "No thread available"},
    {"ThreadWaitFailed", "Could not wait for thread finish"},
};

// The twelve rows serve codes 0 to 11; 12 or -1 gives the invalid pair. That pair is static
// because it is returned by reference.
const CodeInfo& Lookup(int code) {
    static constexpr CodeInfo kInvalid{"INVALID", "INVALID"};
    constexpr int count = static_cast<int>(sizeof(kCodes) / sizeof(kCodes[0]));
    return code >= 0 && code < count ? kCodes[code] : kInvalid;
}

}  // namespace

UtilsException::UtilsException(EErrorCode code) : m_code(code) {}
UtilsException::UtilsException(EErrorCode code, std::string message)
    : m_code(code), m_message(std::move(message)) {}
UtilsException::UtilsException(const UtilsException& other) = default;
UtilsException::~UtilsException() = default;

UtilsException::EErrorCode UtilsException::GetCode() const {
    return m_code;
}

std::string UtilsException::GetCodeText() const {
    return Lookup(m_code).text;
}

const std::string& UtilsException::GetMessageText() const {
    return m_message;
}

// The parentheses stay when the message is empty, as in "Could not lock mutex ()".
std::string UtilsException::GetDescription() const {
    return GetCodeText() + " (" + GetMessageText() + ")";
}

std::string UtilsException::GetReport() const {
    std::ostringstream out;
    out << "Utils Exception: Error[" << static_cast<int>(m_code) << "," << Lookup(m_code).name << "] Message["
        << GetMessageText() << "]";
    return out.str();
}

}  // namespace LumoUtils
