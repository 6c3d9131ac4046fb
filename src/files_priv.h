// Test hooks of the file-name convention module; not part of the public interface.
#pragma once

namespace zor::files_priv {

// Puts the convention, file name, requested time, keys and file-set
// iterator back to their start-up values.
void reset_fileset();

}  // namespace zor::files_priv
