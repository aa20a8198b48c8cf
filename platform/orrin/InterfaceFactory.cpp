#include <ffsearch/host/orrin/InterfaceFactory.h>

namespace Orrin {

// Out of line, so that the type information of the interfaces lives once, in the platform library.
IInterface::~IInterface() = default;
InterfaceFactory::~InterfaceFactory() = default;

}  // namespace Orrin
