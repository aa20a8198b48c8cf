#include <ffsearch/host/orrin/ICommonPropertyManager.h>

// Out of line, so that the type information of the interfaces lives once, in the platform library
// (the system converts instances to ICommonPropertyManager with dynamic_cast).
ICommonPropertyInfo::~ICommonPropertyInfo() = default;
ICommonPropertyManager::~ICommonPropertyManager() = default;
