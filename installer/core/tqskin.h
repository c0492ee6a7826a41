// The core library's second skin loader: a skin archive compiled into the
// program as the resource ":/TqZIPRES/112". The setup program holds no such
// resource (its own loader reads ":/TqZIP_RES/113"), so there nothing is
// loaded. UI thread, before any window exists.
#pragma once

namespace tq {

// Points the window kit at the program folder's "installSkin/" and, when the
// resource exists and is not empty, gives its bytes to the kit as its skin
// archive and has the kit read "res.xml" from it. True when that was read.
bool LoadInstallSkinResource();

} // namespace tq
