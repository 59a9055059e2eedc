// resources/version.h: the program's version, the one place it is written. The resource
// scripts take it for the version resource and the About box; scripts/release.sh reads
// TOVRA_VERSION_TEXT for the name of the release zip (and checks that it agrees with the
// numbers).
#pragma once

#define TOVRA_VERSION_MAJOR 1
#define TOVRA_VERSION_MINOR 0
#define TOVRA_VERSION_PATCH 0
#define TOVRA_VERSION_TEXT "1.0.0"

#define TOVRA_COPYRIGHT "Copyright (C) 2026 Tovra Project"
