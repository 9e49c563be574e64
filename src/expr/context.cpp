/*
 * Holds one process-wide context pointer, not owned, null until set.
 */
#include "expr/context.h"

namespace ky {

namespace {

TkyContext* g_mainContext = nullptr;

}  // namespace

TkyContext* MainContext() { return g_mainContext; }

void SetMainContext(TkyContext* context) { g_mainContext = context; }

}  // namespace ky
