#pragma once

// The launch modes and window handles belong to the studio's presentation-session machine.
#include "studio/PresentationSessionMachine.h"
