// Package files of the runtime: finding them, reading their containers, making the runtime
// copy, preparing them into the working folder and reading their databases.
#pragma once

#include <cstdint>
#include <string>

#include "package/unpack_api.h"
#include "sys/handles.h"

namespace ky {

class TEngine;
class TPluginHost;
class TkyMainDatabase;
class TkyPackage;

// The extractor library "unpack.dll" of the working folder, loaded on first use.
struct TExtractorLibrary {
  ModuleHandle module;
  TUnpackLibrary entries;
};

// True when folder + name exists, after asking the plug-ins for the folder (EV_GETPACKAGE)
// while it does not (and once in any case when the file there is `unreadable`); folder ends
// with a backslash.
bool LocatePackageFile(TPluginHost& host, const std::string& name, std::string& folder, bool unreadable = false);

// A further cabinet of a package's set that the preparation does not find beside the package:
// the loaded plug-ins are asked (EV_GETPACKAGE); before any is loaded the user is asked with a
// box (OK looks again, Cancel sets the abort flag). True when folder + cabinet exists.
// `unreadable`: the cabinet in folder could not be read; it is asked for all the same.
bool LocatePreparationCabinet(TEngine& engine, TkyMainDatabase* db, const std::string& cabinet,
                              std::string& folder, bool unreadable = false);

// Finds the package file, reads and checks its trailer (and the variables after it) and, for
// the main package, writes "Resume.exe"; false after the box that says why.
bool OpenPackage(TEngine& engine, TkyPackage* package);

// The first length bytes of the setup file written to target.
bool CopyRuntime(const std::string& setupFile, const std::string& target, uint64_t length);

// Extracts the preparation entries of every package not yet prepared; false on too little
// disk space or a failed extraction (with the abort flag set when a missing cabinet was not
// supplied: the user or a plug-in chose to stop).
bool PreparePackages(TEngine& engine, TkyMainDatabase* db);

// Decrypts and reads the package database into the package; sets "Presetup" and
// "PackageFileName" among its variables. Parse errors propagate.
bool ReadPackageDatabase(TkyPackage* package);

// The extractor library of the working folder ("unpack.dll"), loaded on first use; none when
// it cannot be loaded.
struct TUnpackLibrary;
const TUnpackLibrary* RunUnpackLibrary(TEngine& engine);

// Frees the extractor library (at the end of the run).
void ReleaseUnpackLibrary(TExtractorLibrary& library);

}  // namespace ky
