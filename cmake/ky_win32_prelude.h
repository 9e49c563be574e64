// Read first by every C++ file of the 32-bit flavour (cmake/KyHelpers.cmake): two settings of
// the run-time library's headers that make the runtime smaller without changing what it does.
#pragma once

// The library's headers use run-time type information only where this code asks for the type
// of what a std::function or std::shared_ptr holds (target_type(), get_deleter()), which it
// never does. Without the feature macro they leave out the type description of every lambda
// kept in a std::function (about 60 KB of names); dynamic_cast and exceptions are unchanged.
// std::any is read before, with its type(): GoogleTest's printers ask a std::any for its type.
#include <any>
#undef __cpp_rtti

// In C++20 the headers instantiate std::string's members in every object (optimised copies
// the linker cannot merge); the run-time library holds one instantiation of them all.
#include <string>
extern template class std::__cxx11::basic_string<char>;
