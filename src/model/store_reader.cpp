/*
 * Keeps one replaceable reader pointer, which it never frees; while null, PlatformStoreReader()
 * answers.
 */
#include "model/store_reader.h"

namespace ky {

namespace {
TkyStoreReader* g_reader = nullptr;
}  // namespace

TkyStoreReader& StoreReader() { return g_reader ? *g_reader : PlatformStoreReader(); }

void SetStoreReader(TkyStoreReader* reader) { g_reader = reader; }

}  // namespace ky
