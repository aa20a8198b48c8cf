#pragma once

#include <ffsearch/host/IDataProviderObserver.h>

namespace ffstest {

// RecordingObserver counts the columns a search announced.
class RecordingObserver : public SearchPlugin::IDataProviderObserver {
public:
    void OnColumnAdded() override { ++added; }
    int added = 0;
};

}  // namespace ffstest
