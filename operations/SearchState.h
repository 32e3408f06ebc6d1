// Search state beyond the found port: whether a search is running right now.
#pragma once

namespace lirandol {

// True from the first to the last step of FindPortButtonClick. While it is, the receive handler
// leaves ProgButton alone; the search sets it when it ends.
extern bool SearchInProgress;

}  // namespace lirandol
