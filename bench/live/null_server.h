// A stand-in for zabo on the bus, for the floor of the zabo-tail figure: it
// serves Open and Append of the automation interface and does no more than
// write each text to the file, with no index and no window. It takes the
// activation name, gives it back at the first call, and ends when its
// client leaves the bus.
#pragma once

int RunNullServer();
