#include <ffsearch/host/orrin/ICommonPropertyManager.h>
#include <ffsearch/host/orrin/InterfaceManager.h>
#include <ffsearch/rules/CommonProperty.h>

namespace FreeFormSearch {
namespace {

// AskProperty asks the property object for `name` one question and gives it back. A manager that
// hands out no object gets the answer `without`. The property object is given back also when the
// question throws; a second failure while giving it back then yields to the first.
template <typename Answer, typename Question>
Answer AskProperty(ICommonPropertyManager& manager, const std::string& name, Answer without,
                   Question question) {
    ICommonPropertyInfo* property = manager.GetProperty(name);
    if (property == nullptr) return without;
    Answer answer = without;
    try {
        answer = question(*property);
    } catch (...) {
        try {
            manager.ReleaseProperty(property);
        } catch (...) {
        }
        throw;
    }
    manager.ReleaseProperty(property);
    return answer;
}

// AskService runs one question through a fresh instance of the property service and gives the
// instance back before it returns or an exception of the service leaves. Without a service, or when
// the service makes no property manager, the answer is `without`.
template <typename Answer, typename Question>
Answer AskService(const std::string& name, Answer without, Question question) {
    Orrin::InterfaceFactory* factory =
        Orrin::InterfaceManager::instance().getFactory(ICommonPropertyManager::InterfaceName);
    if (factory == nullptr) return without;
    Orrin::IInterface* instance = factory->CreateInterface();
    if (instance == nullptr) return without;
    Answer answer = without;
    try {
        if (auto* manager = dynamic_cast<ICommonPropertyManager*>(instance))
            answer = AskProperty(*manager, name, without, question);
    } catch (...) {
        try {
            factory->ReleaseInterface(instance);
        } catch (...) {
        }
        throw;
    }
    factory->ReleaseInterface(instance);
    return answer;
}

}  // namespace

int CommonProperty::GetStorageType(const std::string& name) {
    // The code is an unsigned byte; widening it keeps 128 to 255 positive.
    return AskService(name, 0, [](ICommonPropertyInfo& p) { return static_cast<int>(p.GetStorageType()); });
}

bool CommonProperty::IgnoreNotation(const std::string& name) {
    return AskService(name, false, [](ICommonPropertyInfo& p) { return p.IgnoreNotation(); });
}

bool CommonProperty::IsTransferredFromPDB(const std::string& name) {
    return AskService(name, false, [](ICommonPropertyInfo& p) { return p.IsTransferredFromPDB(); });
}

bool CommonProperty::IsValid(const std::string& name) {
    return AskService(name, false, [](ICommonPropertyInfo& p) {
        std::string text;
        p.GetText(text);
        return !text.empty();
    });
}

}  // namespace FreeFormSearch
