/*
 * Gives the runtime one signed 32-bit result type whose sign alone separates success from failure,
 * so callers can test any code without knowing it.
 */
#pragma once
#include <cstdint>

namespace host {

// Status codes of the runtime. The numeric values are those that callers of
// control modules compare against, so they never change.
using HResult = std::int32_t;

inline constexpr HResult S_OK_ = 0;
// Not negative, so Succeeded() accepts it. Code that must tell it from S_OK_, such as a caller of
// ObjectCounter::canUnload(), has to compare the value itself.
inline constexpr HResult S_FALSE_ = 1;
// The literal is unsigned because it exceeds the int32 maximum; the cast keeps its bits and yields
// -2147467259, which Failed() recognises by its sign.
inline constexpr HResult E_FAIL_ = static_cast<HResult>(0x80004005u);
inline constexpr HResult E_INVALIDARG_ = static_cast<HResult>(0x80070057u);
inline constexpr HResult E_NOINTERFACE_ = static_cast<HResult>(0x80004002u);
inline constexpr HResult CLASS_E_CLASSNOTAVAILABLE = static_cast<HResult>(0x80040111u);
inline constexpr HResult REGDB_E_CLASSNOTREG = static_cast<HResult>(0x80040154u);
inline constexpr HResult SELFREG_E_TYPELIB = static_cast<HResult>(0x80040200u);
inline constexpr HResult SELFREG_E_CLASS = static_cast<HResult>(0x80040201u);
inline constexpr HResult DISP_E_MEMBERNOTFOUND = static_cast<HResult>(0x80020003u);
inline constexpr HResult DISP_E_UNKNOWNNAME = static_cast<HResult>(0x80020006u);
inline constexpr HResult DISP_E_TYPEMISMATCH = static_cast<HResult>(0x80020005u);
inline constexpr HResult DISP_E_BADPARAMCOUNT = static_cast<HResult>(0x8002000Eu);
inline constexpr HResult DISP_E_OVERFLOW = static_cast<HResult>(0x8002000Au);
inline constexpr HResult DISP_E_EXCEPTION = static_cast<HResult>(0x80020009u);

constexpr bool Succeeded(HResult hr) { return hr >= 0; }
constexpr bool Failed(HResult hr) { return hr < 0; }

} // namespace host
