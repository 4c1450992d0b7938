// Our own declarations of the VISA instrument I/O calls the program uses, under
// their standard names, types and calling conventions. Callers use only these;
// what stands behind them (simulated kits, a vendor's library, a test script)
// is chosen by visasetup.h.
#ifndef KC_VISA_VISA_H
#define KC_VISA_VISA_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define KC_VI_FUNC __stdcall // fixed-argument calls
#define KC_VI_FUNCC __cdecl  // variadic calls
#else
#define KC_VI_FUNC
#define KC_VI_FUNCC
#endif

typedef int32_t ViInt32;
typedef uint32_t ViUInt32;
typedef ViInt32 ViStatus;
typedef ViUInt32 ViObject;
typedef ViObject ViSession;
typedef ViObject ViFindList;
typedef ViUInt32 ViAccessMode;
typedef char ViChar;
typedef ViChar* ViString;
typedef const ViChar* ViConstString;
typedef ViString ViRsrc;
typedef ViConstString ViConstRsrc;

#define VI_NULL 0
#define VI_SUCCESS ((ViStatus)0)
#define VI_NO_LOCK ((ViAccessMode)0)
#define VI_FIND_BUFLEN 256

#define VI_SUCCESS_TERM_CHAR ((ViStatus)0x3FFF0005)
#define VI_SUCCESS_MAX_CNT ((ViStatus)0x3FFF0006)
#define VI_ERROR_SYSTEM_ERROR ((ViStatus)0xBFFF0000)
#define VI_ERROR_INV_OBJECT ((ViStatus)0xBFFF000E)
#define VI_ERROR_RSRC_NFOUND ((ViStatus)0xBFFF0011)
#define VI_ERROR_INV_RSRC_NAME ((ViStatus)0xBFFF0012)
#define VI_ERROR_TMO ((ViStatus)0xBFFF0015)
#define VI_ERROR_INV_FMT ((ViStatus)0xBFFF003F)
#define VI_ERROR_NSUP_FMT ((ViStatus)0xBFFF0041)
#define VI_ERROR_IO ((ViStatus)0xBFFF003E)
#define VI_ERROR_LIBRARY_NFOUND ((ViStatus)0xBFFF009E)
#define VI_ERROR_CONN_LOST ((ViStatus)0xBFFF00A6)

#ifdef __cplusplus
extern "C" {
#endif

ViStatus KC_VI_FUNC viOpenDefaultRM(ViSession* vi);
ViStatus KC_VI_FUNC viFindRsrc(ViSession sesn, ViConstString expr, ViFindList* vi, ViUInt32* retCnt,
                               ViChar desc[]);
ViStatus KC_VI_FUNC viFindNext(ViFindList vi, ViChar desc[]);
ViStatus KC_VI_FUNC viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                           ViSession* vi);
ViStatus KC_VI_FUNC viClose(ViObject vi);
ViStatus KC_VI_FUNCC viPrintf(ViSession vi, ViConstString writeFmt, ...);
ViStatus KC_VI_FUNCC viScanf(ViSession vi, ViConstString readFmt, ...);

#ifdef __cplusplus
}
#endif

#endif
