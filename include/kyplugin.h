/*
 * kyplugin.h - the interface between the Ombrix setup runtime and its interface plug-ins.
 *
 * A plug-in is a 32-bit Windows DLL that exports two functions by their plain names:
 *
 *     void __stdcall GetPluginInfo(TPluginInfo* info);
 *     void __stdcall SetStartupInfo(const TStartupInfo* info);
 *
 * The runtime zero-fills a TPluginInfo, sets its InterfaceVersion and calls GetPluginInfo; the
 * plug-in fills in RequiredEngineVersion, Name (which must equal the id of its "plugin" element
 * in the project), Title and EventProc. After the plug-in was accepted, SetStartupInfo hands it
 * the engine's entry points (copy the record: the pointer is valid only during the call), then
 * messages arrive through EventProc: EV_LOAD first (answer 0 to stay loaded), EV_UNLOAD last.
 *
 * Everything here follows the Windows binary conventions: all functions are __stdcall (callee
 * pops the arguments), every argument and result is 32 bits wide, texts are zero-terminated
 * 8-bit strings in the system code page, and the two records are packed. The header is plain
 * C (C89) and can be used from C and C++ with mingw-w64, MSVC, clang and other Windows
 * compilers.
 *
 * Exporting undecorated names: compilers decorate __stdcall exports ("GetPluginInfo@4" with
 * mingw, "_GetPluginInfo@4" with MSVC's implicit exports); the runtime looks up the plain names.
 * Export through a module-definition file (MSVC: "GetPluginInfo"; mingw: "GetPluginInfo =
 * GetPluginInfo@4"):
 *
 *     EXPORTS
 *         GetPluginInfo = GetPluginInfo@4
 *         SetStartupInfo = SetStartupInfo@4
 *
 * or, with mingw, mark the functions KY_PLUGIN_EXPORT and link with -Wl,--kill-at.
 *
 * Name clash with <windows.h>: the field TStartupInfo.SendMessage has the name of a macro of
 * <windows.h> (SendMessage -> SendMessageA). Either include <windows.h> in every file that uses
 * this header, before it (the field is then consistently called SendMessageA there), or
 * #undef SendMessage after including <windows.h>.
 *
 * Parameter blocks: every message carries a params block and may carry a result block, both
 * addressed by a 32-bit handle (0 = no block). A block is an ordered list of typed values
 * (string, integer, boolean); any value can be read as any type (integer 42 reads as "42",
 * "10" reads as 10, a boolean reads as "1"/"0", only "1..." or the integer 1 read as true).
 * Blocks a plug-in creates while it handles a message are destroyed by the engine when that
 * message ends, unless the plug-in destroyed them itself. The text returned by GetParamStr
 * stays valid until that parameter is written again or its block is destroyed or shrunk.
 */
#ifndef KYPLUGIN_H
#define KYPLUGIN_H

#include <stddef.h> /* offsetof */

#ifdef __cplusplus
extern "C" {
#endif

/* Calling convention and export attribute. */
#if defined(_WIN32)
#define KY_STDCALL __stdcall
#define KY_PLUGIN_EXPORT __declspec(dllexport)
#else
/* Non-Windows builds (host-side tools and tests) see the same declarations without them. */
#define KY_STDCALL
#define KY_PLUGIN_EXPORT
#endif

/* Versions. */
#define KY_INTERFACE_VERSION 0x00020000 /* TStartupInfo/TPluginInfo.InterfaceVersion */
#define KY_ENGINE_VERSION 0x00040000    /* TStartupInfo.EngineVersion; the highest a plug-in may require */

/* Value types of parameters (GetParamValueType). */
#define KY_PARAM_STRING 0
#define KY_PARAM_INTEGER 1
#define KY_PARAM_BOOLEAN 2

/* Sender number of the engine itself; plug-ins are numbered from 1. */
#define KY_ENGINE_SENDER 0

/* First number given to names registered at run time (RegisterMessage). */
#define KY_FIRST_REGISTERED_MESSAGE 4096

/* Events the engine sends. */
#define EV_LOAD 1
#define EV_UNLOAD 2
#define EV_START 3
#define EV_FINISH 4
#define EV_SHOWDIALOGS 5
#define EV_LANGUAGECHANGED 6
#define EV_BEFOREINSTALL 7
#define EV_AFTERINSTALL 8
#define EV_BEFOREPROCESSITEMS 9
#define EV_AFTERPROCESSITEMS 10
#define EV_BEFOREPROCESSITEM 11
#define EV_AFTERPROCESSITEM 12
#define EV_INSTALLPROGRESS 13
#define EV_FEATURESTATECHANGED 14
#define EV_INSTALLTYPECHANGED 15
#define EV_FILEVERSIONCONFLICT 16
#define EV_GETPACKAGE 17
#define EV_CHECKLAUNCHCONDITIONS 18
#define EV_CALCFUNCTION 19
#define EV_QUERYREBOOT 20
#define EV_ABORTINSTALL 21
#define EV_ROLLBACK 22
#define EV_BEFORECMPUNINSTALL 23
#define EV_AFTERCMPUNINSTALL 24
#define EV_FUNCTIONREGISTERED 25
#define EV_SELECTINSTALLMODE 26
#define EV_CHECKGLOBALCONDITIONS 27

/* Commands the engine performs. */
#define CM_ABORTINSTALL 256
#define CM_SUSPENDINSTALL 257
#define CM_RESUMEINSTALL 258
#define CM_PARSETEXT 259
#define CM_GETLANGUAGE 260
#define CM_SETLANGUAGE 261
#define CM_GETVARIABLE 262
#define CM_SETVARIABLE 263
#define CM_GETFEATURE 264
#define CM_GETFEATURESTATE 265
#define CM_SETFEATURESTATE 266
#define CM_GETINSTALLTYPE 267
#define CM_SETINSTALLTYPE 268
#define CM_SETPASSWORD 269
#define CM_GETPCPARAM 270
#define CM_GETPCGROUPNAMES 271
#define CM_GETPCPARAMNAMES 272
#define CM_GETPCCUSTOMCONFIG 273
#define CM_CALCEXPRESSION 274
#define CM_CALCBOOLEXPRESSION 275
#define CM_REGISTERFUNCTION 276
#define CM_ADDLOGRECORD 277
#define CM_GETINSTALLICON 278
#define CM_ISPASSWORDVALID 279
#define CM_CALCACTIONS 280
#define CM_GETFEATURESIZE 281
#define CM_GETSETUPSIZE 282
#define CM_DELETELOGRECORD 283
#define CM_GETINSTALLTYPESIZE 284

/* Messages the engine sends by name (their numbers are registered at run time). */
#define CM_SHOWSTATUSTEXT_NAME "CM_SHOWSTATUSTEXT"
#define CM_HIDESTATUSTEXT_NAME "CM_HIDESTATUSTEXT"
#define CM_GETACTIVEWINDOW_NAME "CM_GETACTIVEWINDOW"

/*
 * KY_FOR_EACH_MESSAGE(X) expands X(name) once for each fixed message, events 1..27 then
 * commands 256..284; inside X, #name is the message's name and name its number. Example:
 *
 *     #define ENTRY(n) { #n, n },
 *     static const struct { const char* name; int number; } table[] = { KY_FOR_EACH_MESSAGE(ENTRY) };
 */
#define KY_FOR_EACH_MESSAGE(X) \
  X(EV_LOAD) X(EV_UNLOAD) X(EV_START) X(EV_FINISH) X(EV_SHOWDIALOGS) X(EV_LANGUAGECHANGED) \
  X(EV_BEFOREINSTALL) X(EV_AFTERINSTALL) X(EV_BEFOREPROCESSITEMS) X(EV_AFTERPROCESSITEMS) \
  X(EV_BEFOREPROCESSITEM) X(EV_AFTERPROCESSITEM) X(EV_INSTALLPROGRESS) X(EV_FEATURESTATECHANGED) \
  X(EV_INSTALLTYPECHANGED) X(EV_FILEVERSIONCONFLICT) X(EV_GETPACKAGE) X(EV_CHECKLAUNCHCONDITIONS) \
  X(EV_CALCFUNCTION) X(EV_QUERYREBOOT) X(EV_ABORTINSTALL) X(EV_ROLLBACK) X(EV_BEFORECMPUNINSTALL) \
  X(EV_AFTERCMPUNINSTALL) X(EV_FUNCTIONREGISTERED) X(EV_SELECTINSTALLMODE) \
  X(EV_CHECKGLOBALCONDITIONS) \
  X(CM_ABORTINSTALL) X(CM_SUSPENDINSTALL) X(CM_RESUMEINSTALL) X(CM_PARSETEXT) X(CM_GETLANGUAGE) \
  X(CM_SETLANGUAGE) X(CM_GETVARIABLE) X(CM_SETVARIABLE) X(CM_GETFEATURE) X(CM_GETFEATURESTATE) \
  X(CM_SETFEATURESTATE) X(CM_GETINSTALLTYPE) X(CM_SETINSTALLTYPE) X(CM_SETPASSWORD) \
  X(CM_GETPCPARAM) X(CM_GETPCGROUPNAMES) X(CM_GETPCPARAMNAMES) X(CM_GETPCCUSTOMCONFIG) \
  X(CM_CALCEXPRESSION) X(CM_CALCBOOLEXPRESSION) X(CM_REGISTERFUNCTION) X(CM_ADDLOGRECORD) \
  X(CM_GETINSTALLICON) X(CM_ISPASSWORDVALID) X(CM_CALCACTIONS) X(CM_GETFEATURESIZE) \
  X(CM_GETSETUPSIZE) X(CM_DELETELOGRECORD) X(CM_GETINSTALLTYPESIZE)

#define KY_FIXED_MESSAGE_COUNT 56

/* Handles of parameter blocks, message numbers and answers are signed 32-bit integers; on
   every 32-bit Windows compiler `int` is exactly that. BOOL arguments count as true when not 0. */
typedef int KyInt32;
typedef int KyBool;

/* Engine entry points (the functions of TStartupInfo). */
typedef KyInt32(KY_STDCALL* TRegisterMessageProc)(KyInt32 pluginID, const char* name);
typedef KyInt32(KY_STDCALL* TSendMessageProc)(KyInt32 sender, KyInt32 message, KyInt32 params,
                                              KyInt32 result, KyBool broadcast, KyBool destroyParams);
typedef KyInt32(KY_STDCALL* TSendMessageByNameProc)(KyInt32 sender, const char* name, KyInt32 params,
                                                    KyInt32 result, KyBool broadcast,
                                                    KyBool destroyParams);
typedef KyInt32(KY_STDCALL* TSendPluginMessageProc)(KyInt32 target, KyInt32 message, KyInt32 params,
                                                    KyInt32 result, KyBool destroyParams);
typedef KyInt32(KY_STDCALL* TSendPluginMessageByNameProc)(KyInt32 target, const char* name,
                                                          KyInt32 params, KyInt32 result,
                                                          KyBool destroyParams);
typedef KyInt32(KY_STDCALL* TCreateParamsBlockProc)(void);
typedef void(KY_STDCALL* TDestroyParamsBlockProc)(KyInt32 block);
typedef KyInt32(KY_STDCALL* TGetParamCountProc)(KyInt32 block);
typedef void(KY_STDCALL* TSetParamCountProc)(KyInt32 block, KyInt32 count);
typedef KyInt32(KY_STDCALL* TGetParamValueTypeProc)(KyInt32 block, KyInt32 index);
typedef const char*(KY_STDCALL* TGetParamStrProc)(KyInt32 block, KyInt32 index); /* never NULL */
typedef KyInt32(KY_STDCALL* TGetParamIntProc)(KyInt32 block, KyInt32 index);
typedef KyBool(KY_STDCALL* TGetParamBoolProc)(KyInt32 block, KyInt32 index); /* -1 (all bits) or 0 */
typedef void(KY_STDCALL* TSetParamStrProc)(KyInt32 block, KyInt32 index, const char* value);
typedef void(KY_STDCALL* TSetParamIntProc)(KyInt32 block, KyInt32 index, KyInt32 value);
typedef void(KY_STDCALL* TSetParamBoolProc)(KyInt32 block, KyInt32 index, KyBool value);
typedef void(KY_STDCALL* TAddParamStrProc)(KyInt32 block, const char* value);
typedef void(KY_STDCALL* TAddParamIntProc)(KyInt32 block, KyInt32 value);
typedef void(KY_STDCALL* TAddParamBoolProc)(KyInt32 block, KyBool value);

/* The plug-in's message entry point: message number, its registered name, params and result
   handles. The answer 0 means "not handled"; other answers depend on the message. */
typedef KyInt32(KY_STDCALL* TEventProc)(KyInt32 message, const char* name, KyInt32 params,
                                        KyInt32 result);

#pragma pack(push, 1)

/* The engine's entry points, handed to SetStartupInfo (88 bytes). */
typedef struct TStartupInfo {
  KyInt32 InterfaceVersion; /* KY_INTERFACE_VERSION */
  KyInt32 EngineVersion;    /* KY_ENGINE_VERSION */
  KyInt32 PluginID;         /* this plug-in's number: the sender argument of its own sends */
  TRegisterMessageProc RegisterMessage;
  TSendMessageProc SendMessage;
  TSendMessageByNameProc SendMessageByName;
  TSendPluginMessageProc SendPluginMessage;
  TSendPluginMessageByNameProc SendPluginMessageByName;
  TCreateParamsBlockProc CreateParamsBlock;
  TDestroyParamsBlockProc DestroyParamsBlock;
  TGetParamCountProc GetParamCount;
  TSetParamCountProc SetParamCount;
  TGetParamValueTypeProc GetParamValueType;
  TGetParamStrProc GetParamStr;
  TGetParamIntProc GetParamInt;
  TGetParamBoolProc GetParamBool;
  TSetParamStrProc SetParamStr;
  TSetParamIntProc SetParamInt;
  TSetParamBoolProc SetParamBool;
  TAddParamStrProc AddParamStr;
  TAddParamIntProc AddParamInt;
  TAddParamBoolProc AddParamBool;
} TStartupInfo;

#define KY_PLUGIN_NAME_SIZE 261

/* What a plug-in tells about itself in GetPluginInfo (5161 bytes). The engine zero-fills it and
   sets InterfaceVersion before the call. */
typedef struct TPluginInfo {
  KyInt32 InterfaceVersion;      /* set by the engine: KY_INTERFACE_VERSION */
  KyInt32 RequiredEngineVersion; /* accepted when at most KY_ENGINE_VERSION */
  KyInt32 Reserved1;
  char Name[KY_PLUGIN_NAME_SIZE];  /* = the id of the plug-in's "plugin" element */
  char Title[KY_PLUGIN_NAME_SIZE]; /* display name, shown when the plug-in raises an exception */
  char Reserved2[4623];
  TEventProc EventProc;
} TPluginInfo;

#pragma pack(pop)

/* The two exports a plug-in defines (exported by their plain names, see above), and the types
   of their addresses as the engine looks them up. */
void KY_STDCALL GetPluginInfo(TPluginInfo* info);
void KY_STDCALL SetStartupInfo(const TStartupInfo* info);
typedef void(KY_STDCALL* TGetPluginInfoProc)(TPluginInfo* info);
typedef void(KY_STDCALL* TSetStartupInfoProc)(const TStartupInfo* info);

#define KY_GETPLUGININFO_EXPORT "GetPluginInfo"
#define KY_SETSTARTUPINFO_EXPORT "SetStartupInfo"

/* Compile-time layout checks, for 32-bit targets (the only ones that can load into the
   runtime). */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define KY_STATIC_ASSERT(cond, tag) static_assert(cond, #tag)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define KY_STATIC_ASSERT(cond, tag) _Static_assert(cond, #tag)
#else
#define KY_STATIC_ASSERT(cond, tag) typedef char ky_static_assert_##tag[(cond) ? 1 : -1]
#endif

#if defined(_WIN32) && !defined(_WIN64)
KY_STATIC_ASSERT(sizeof(TStartupInfo) == 88, TStartupInfo_is_88_bytes);
KY_STATIC_ASSERT(sizeof(TPluginInfo) == 5161, TPluginInfo_is_5161_bytes);
KY_STATIC_ASSERT(offsetof(TStartupInfo, PluginID) == 8, PluginID_at_8);
KY_STATIC_ASSERT(offsetof(TStartupInfo, RegisterMessage) == 12, RegisterMessage_at_12);
KY_STATIC_ASSERT(offsetof(TStartupInfo, AddParamBool) == 84, AddParamBool_at_84);
KY_STATIC_ASSERT(offsetof(TPluginInfo, Name) == 12, Name_at_12);
KY_STATIC_ASSERT(offsetof(TPluginInfo, Title) == 273, Title_at_273);
KY_STATIC_ASSERT(offsetof(TPluginInfo, EventProc) == 5157, EventProc_at_5157);
#endif

#ifdef __cplusplus
}
#endif

#endif /* KYPLUGIN_H */
