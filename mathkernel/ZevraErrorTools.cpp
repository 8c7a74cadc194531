/*
 * Defines the error-report call with an empty body that never reads its text.
 */
#include "ZevraErrorTools.h"

void ZevraErrorTools::Create(const char* /*text*/) {}
