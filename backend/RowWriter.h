#pragma once
// The rows' writes with their history rows and change events, and the JSON
// writer of the stored rows.

#include "Engine.h"
