// Opening and preparing the main package (the container appended to the setup file).
#pragma once

namespace ky {

// Finds and checks the trailer of the setup file and writes "Resume.exe"; false after the
// error box when the package is missing, corrupt or cannot be prepared for a resume.
bool OpenMainPackage();

// Extracts the preparation entries of the main package into the working folder.
bool PrepareMainPackage();

}  // namespace ky
