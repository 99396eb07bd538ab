// DXGI: the adapter of a Direct3D device, its outputs and desktop duplication.
//
// The stand-in shows an X display as one adapter whose outputs are the display's X
// screens, in screen order. An output's desktop rectangle is its screen's current size
// (RandR), screens laid out left to right from (0, 0) in screen order. Desktop
// duplication copies an output's root window through XShm; "the desktop changed" is an
// XDamage event on that root. Every driver type's device reaches the same display.
//
// Objects follow dxgi/Unknwn.h (references owned by the caller). The calls of
// the objects of one device are serialized on that device's X connection, so any
// thread may call them; a waiting AcquireNextFrame holds the connection meanwhile.
#pragma once

#include "dxgi/Unknwn.h"
#include "win32/WinUser.h"

#define DXGI_ERROR_INVALID_CALL ((HRESULT)0x887A0001L)
#define DXGI_ERROR_NOT_FOUND ((HRESULT)0x887A0002L)
#define DXGI_ERROR_UNSUPPORTED ((HRESULT)0x887A0004L)
#define DXGI_ERROR_DEVICE_REMOVED ((HRESULT)0x887A0005L)
#define DXGI_ERROR_NOT_CURRENTLY_AVAILABLE ((HRESULT)0x887A0022L)
#define DXGI_ERROR_ACCESS_LOST ((HRESULT)0x887A0026L)
#define DXGI_ERROR_WAIT_TIMEOUT ((HRESULT)0x887A0027L)

enum DXGI_FORMAT {
  DXGI_FORMAT_UNKNOWN = 0,
  // Four bytes per pixel, in memory order B, G, R, A: the desktop image's format.
  DXGI_FORMAT_B8G8R8A8_UNORM = 87,
};

enum DXGI_MODE_ROTATION {
  DXGI_MODE_ROTATION_UNSPECIFIED = 0,
  DXGI_MODE_ROTATION_IDENTITY = 1,
  DXGI_MODE_ROTATION_ROTATE90 = 2,
  DXGI_MODE_ROTATION_ROTATE180 = 3,
  DXGI_MODE_ROTATION_ROTATE270 = 4,
};

struct DXGI_SAMPLE_DESC {
  UINT Count;
  UINT Quality;
};

struct DXGI_RATIONAL {
  UINT Numerator;
  UINT Denominator;
};

struct DXGI_MODE_DESC {
  UINT Width;
  UINT Height;
  DXGI_RATIONAL RefreshRate;
  DXGI_FORMAT Format;
  UINT ScanlineOrdering;
  UINT Scaling;
};

struct DXGI_ADAPTER_DESC {
  WCHAR Description[128];
  UINT VendorId;
  UINT DeviceId;
  UINT SubSysId;
  UINT Revision;
};

struct DXGI_OUTPUT_DESC {
  WCHAR DeviceName[32];  // "\\.\DISPLAY1" for output 0, ...
  RECT DesktopCoordinates;
  BOOL AttachedToDesktop;
  DXGI_MODE_ROTATION Rotation;
  HMONITOR Monitor;
};

struct DXGI_OUTDUPL_DESC {
  DXGI_MODE_DESC ModeDesc;  // the duplicated size, fixed for the duplication's life
  DXGI_MODE_ROTATION Rotation;
  BOOL DesktopImageInSystemMemory;  // FALSE: read the image back through a staging texture
};

struct DXGI_OUTDUPL_POINTER_POSITION {
  POINT Position;
  BOOL Visible;
};

struct DXGI_OUTDUPL_FRAME_INFO {
  // When the delivered image was taken: the host clock in 100 ns units since 1970.
  LONGLONG LastPresentTime;
  LONGLONG LastMouseUpdateTime;  // always 0: the pointer is not duplicated
  // Desktop updates folded into this frame since the previous one (1 for the first).
  UINT AccumulatedFrames;
  BOOL RectsCoalesced;
  BOOL ProtectedContentMaskedOut;
  DXGI_OUTDUPL_POINTER_POSITION PointerPosition;
  UINT TotalMetadataBufferSize;  // always 0: no move or dirty rectangles are offered
  UINT PointerShapeBufferSize;
};

class KEL_IFACE IDXGIObject : public IUnknown {
 public:
  // The object's parent by interface: an output answers its adapter; anything else
  // answers E_NOINTERFACE.
  virtual HRESULT GetParent(REFIID iid, void** parent) = 0;

 protected:
  ~IDXGIObject() = default;
};

class IDXGIOutputDuplication;

class KEL_IFACE IDXGIOutput : public IDXGIObject {
 public:
  // The output's name, desktop rectangle (its screen's size now) and attachment.
  // E_INVALIDARG for null; DXGI_ERROR_DEVICE_REMOVED when the X server is gone.
  virtual HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) = 0;

 protected:
  ~IDXGIOutput() = default;
};

class KEL_IFACE IDXGIOutput1 : public IDXGIOutput {
 public:
  // Starts duplicating this output for `device` (an ID3D11Device of the stand-in).
  // One live duplication per output in the process: while one lives, another answers
  // DXGI_ERROR_NOT_CURRENTLY_AVAILABLE. E_INVALIDARG for a null or foreign device or a
  // null out-pointer; DXGI_ERROR_UNSUPPORTED when the display lacks XShm or XDamage;
  // DXGI_ERROR_DEVICE_REMOVED when the X server is gone. On failure *duplication is null.
  virtual HRESULT DuplicateOutput(IUnknown* device, IDXGIOutputDuplication** duplication) = 0;

 protected:
  ~IDXGIOutput1() = default;
};

class KEL_IFACE IDXGIAdapter : public IDXGIObject {
 public:
  // Output `index` (IDXGIOutput, which also offers IDXGIOutput1); DXGI_ERROR_NOT_FOUND
  // past the last X screen.
  virtual HRESULT EnumOutputs(UINT index, IDXGIOutput** output) = 0;
  virtual HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) = 0;

 protected:
  ~IDXGIAdapter() = default;
};

class KEL_IFACE IDXGIDevice : public IDXGIObject {
 public:
  // The adapter of the device (a new reference each call).
  virtual HRESULT GetAdapter(IDXGIAdapter** adapter) = 0;

 protected:
  ~IDXGIDevice() = default;
};

// The image of an acquired frame; QueryInterface gives its ID3D11Texture2D.
class KEL_IFACE IDXGIResource : public IDXGIObject {
 protected:
  ~IDXGIResource() = default;
};

// Desktop duplication of one output.
//
// A new duplication delivers the current image at once. Later acquisitions deliver a
// frame when the output changed since the previous frame was taken (XDamage on the
// root), or wait for a change up to the time-out. One frame at a time: the frame must
// be released (ReleaseFrame) before the next is acquired. The frame's texture holds
// the image until the frame is released; read it before.
//
// When the output's size changes, or the X server goes away, the duplication answers
// DXGI_ERROR_ACCESS_LOST from then on: release it and duplicate the output again.
class KEL_IFACE IDXGIOutputDuplication : public IDXGIObject {
 public:
  // The duplicated mode: width and height at creation, DXGI_FORMAT_B8G8R8A8_UNORM.
  virtual void GetDesc(DXGI_OUTDUPL_DESC* desc) = 0;
  // Waits for a frame until `timeoutMilliseconds` passed on the host clock or in real
  // time, whichever comes first (the desktop is real I/O, which a manual clock does not
  // hold up; a test switch can shorten the real wait further). S_OK with the
  // frame's resource (a reference for the caller) and its info;
  // DXGI_ERROR_WAIT_TIMEOUT when nothing changed in time; DXGI_ERROR_ACCESS_LOST (see
  // above); DXGI_ERROR_INVALID_CALL while a frame is still acquired;
  // E_INVALIDARG for null pointers. On failure *resource is null.
  virtual HRESULT AcquireNextFrame(UINT timeoutMilliseconds,
                                   DXGI_OUTDUPL_FRAME_INFO* frameInfo,
                                   IDXGIResource** resource) = 0;
  // Gives the acquired frame back. DXGI_ERROR_INVALID_CALL when no frame is acquired;
  // DXGI_ERROR_ACCESS_LOST when access was lost (the frame counts as given back).
  virtual HRESULT ReleaseFrame() = 0;

 protected:
  ~IDXGIOutputDuplication() = default;
};

inline constexpr GUID IID_IDXGIObject = {0x6b2f0001,
                                         0x4b1e,
                                         0x4c6a,
                                         {0x9e, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
inline constexpr GUID IID_IDXGIDevice = {0x6b2f0002,
                                         0x4b1e,
                                         0x4c6a,
                                         {0x9e, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}};
inline constexpr GUID IID_IDXGIAdapter = {0x6b2f0003,
                                          0x4b1e,
                                          0x4c6a,
                                          {0x9e, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03}};
inline constexpr GUID IID_IDXGIOutput = {0x6b2f0004,
                                         0x4b1e,
                                         0x4c6a,
                                         {0x9e, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04}};
inline constexpr GUID IID_IDXGIOutput1 = {0x6b2f0005,
                                          0x4b1e,
                                          0x4c6a,
                                          {0x9e, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05}};
inline constexpr GUID IID_IDXGIOutputDuplication = {
    0x6b2f0006,
    0x4b1e,
    0x4c6a,
    {0x9e, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06}};
inline constexpr GUID IID_IDXGIResource = {0x6b2f0007,
                                           0x4b1e,
                                           0x4c6a,
                                           {0x9e, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07}};
