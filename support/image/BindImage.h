#pragma once

// The bind-image cache: one process-wide map from a path to a picture loaded
// from it, for skin pictures that are drawn again and again. Keys are the
// paths as given (exact, case-sensitive). The cache owns its pictures; the
// caller draws them and never deletes them. They live until
// CImgBase::SFreeGuidPlus or the library's unload. No lock: the
// user-interface thread is the only user.

#include "ImgBase.h"
#include "PelsomeExport.h"

extern "C" {

// Loads and keeps the picture of the path unless the path is already a key.
// An empty path, a file that is no picture (it is tried again next time) or
// a stopped library adds nothing. The narrow path is UTF-8; null is ignored.
PELSOME_API void AddBindImgW(const wchar_t* path);
PELSOME_API void AddBindImgA(const char* path);

// The cached picture of the path; on a miss with `add` non-zero the path is
// added first. Null for an empty path, a miss with `add` 0 and a file that
// does not load.
PELSOME_API CImgBase* LoadImgByFileW(const wchar_t* path, int add);
PELSOME_API CImgBase* LoadImgByFileA(const char* path, int add);

} // extern "C"

// Destroys every cached picture and empties the cache (library-internal).
void FreeBindImages();
