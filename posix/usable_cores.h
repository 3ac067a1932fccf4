// The cores this process may run on: under a CPU mask (taskset, a
// container's cpuset) fewer than the machine has. At least one.
#pragma once

int UsableCores();
