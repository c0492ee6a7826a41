// The setup program's in-house core library, all of it: include this, or
// the one header of the area in use.
#pragma once

#include "tqdialogs.h"
#include "tqfiles.h"
#include "tqformat.h"
#include "tqini.h"
#include "tqlog.h"
#include "tqpaths.h"
#include "tqregistry.h"
#include "tqscreen.h"
#include "tqshell.h"
#include "tqskin.h"
#include "tqsystem.h"
#include "tqtext.h"
#include "tquserprofile.h"
