/* A library of functions with known signatures for the dynamic call tests. Every result
   depends on the order of the parameters, so a parameter pushed in the wrong place shows. */
#include <string.h>
#include <windows.h>

#define EXPORT __declspec(dllexport)

/* Like the start-up code of some languages' libraries, loading changes the floating-point
   control word (here to rounding toward zero). */
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    unsigned short word = 0x0F7F;
    __asm__ volatile("fldcw %0" : : "m"(word));
  }
  return TRUE;
}

EXPORT int WINAPI NoArgs(void) { return 42; }
EXPORT int WINAPI AllBits(void) { return -1; }
EXPORT int WINAPI Echo(int value) { return value; }
EXPORT int WINAPI Digits3(int a, int b, int c) { return a * 100 + b * 10 + c; }
EXPORT int __cdecl Digits3C(int a, int b, int c) { return a * 100 + b * 10 + c; }

/* Twelve parameters: sum of (index + 1) * value. */
EXPORT int WINAPI Weighted12(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10,
                             int a11, int a12) {
  return a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11 + 12 * a12;
}
EXPORT int __cdecl Weighted12C(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10,
                               int a11, int a12) {
  return Weighted12(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12);
}

/* Reports the value it found in the cell, then stores `next` there. */
EXPORT int WINAPI SwapCell(int* cell, int next) {
  int old = *cell;
  *cell = next;
  return old;
}

EXPORT int WINAPI TextLength(const char* text) { return text ? (int)strlen(text) : -1; }

/* Upper-cases a buffer in place and returns it. */
EXPORT const char* WINAPI Upper(char* text) {
  char* p;
  for (p = text; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 32);
  return text;
}

/* Cuts a buffer after `length` characters. */
EXPORT int WINAPI Cut(char* text, int length) {
  text[length] = 0;
  return length;
}

EXPORT const char* WINAPI Greeting(void) { return "Hello from kycalldll"; }
EXPORT const char* WINAPI NoText(void) { return 0; }

/* All kinds at once: (bool value, bool ref, int value, int ref, text value, text ref).
   Returns a digest of what it saw: b1 * 1 + (ref Boolean was -1) * 10 + i * 100 + strlen(t) * 100000
   and changes every by-reference parameter. */
EXPORT int WINAPI Mixed(int b, int* br, int i, int* ir, const char* t, char* tr) {
  int seen = b + (*br == -1 ? 10 : 0) + i * 100 + (int)strlen(t) * 100000;
  *br = *br ? 0 : 5;
  *ir = *ir + 1;
  if (tr[0]) tr[0] = '#';
  return seen;
}

EXPORT int WINAPI Fault(int* cell) {
  *cell = 1;
  *(volatile int*)0 = 1;
  return 0;
}

/* Raises a structured exception of its own, as a foreign language's runtime would. */
EXPORT int WINAPI Raise(void) {
  RaiseException(0xE0424242u, 0, 0, 0);
  return 0;
}

/* Where the first parameter lies. */
EXPORT int WINAPI ParamAddress(int a) { return (int)(size_t)&a; }

/* Where the first parameter lies, modulo 16. */
EXPORT int WINAPI FirstParamAlignment(int a) { return (int)((unsigned)(size_t)&a % 16); }
