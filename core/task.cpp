/*
 * Defines the task's three shared parameters, zero until something assigns them.
 */
#include "core/task.h"

int N = 0;
int B = 0;
int P = 0;
