// The standalone engine: `tesk [options] [file.in]`.
#include "tesk.h"

int main(int argc, char** argv) { return tesk(argc, argv); }
