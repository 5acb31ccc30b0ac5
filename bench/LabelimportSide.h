#pragma once

#include "Sides.h"
#include "TestDatabases.h"

/// The labelimport side on `backend`: the station's three data sources, kept for the side's
/// life, running the functions of Statements.h as the import command runs them.
std::unique_ptr<Side> makeLabelimportSide(const Backend& backend);
