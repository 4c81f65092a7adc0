#pragma once

// The music-library accounts of a real run: the desktop keyring as secure store, the per-user
// preference store, both provider strategies on the process's HTTP client and scheduler, and
// batch downloads into the hymn cache. UI thread.

#include "accounts/AccountState.h"
#include "accounts/SecureStorageBackend.h"

#include <memory>

namespace vsp::app {

/// Fetches a hymn into the hymn cache with that token; fails when no catalogue host had it
/// (the built-in sample in its place is not a download).
HymnDownloader hymnCacheDownloader();

/// Where the studios of this session take turns to save their accounts (AccountStoreLock).
QString accountStoreLockPath();

/// Wires accountState() once; the objects live until the process ends. The program passes the
/// desktop keyring; where no keyring service runs, the accounts degrade to this run's memory
/// with one WARNING, and older versions' plain accounts stay where they are.
void installAccountServices(
    std::unique_ptr<SecureStorageBackend> backend = makeKeychainSecureStorageBackend());

} // namespace vsp::app
