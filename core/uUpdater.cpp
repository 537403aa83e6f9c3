/*
 * Creates the status window only when asked; each update step ignores its arguments and returns
 * false, leaving the host's buffers unwritten.
 */
#include "core/uUpdater.h"

#include "core/uStatusWnd.h"

TUpdater::TUpdater(bool withStatusWindow) {
  if (withStatusWindow) pStatusWindow = std::make_unique<TStatusForm>(nullptr);
}

TUpdater::~TUpdater() = default;

bool TUpdater::downloadUpdate(char16_t*, char16_t*) { return false; }

bool TUpdater::installUpdate(const QString&, const QString&, const QString&, const QString&) { return false; }

bool TUpdater::isUpdateAvailable(const QString&, bool) { return false; }
