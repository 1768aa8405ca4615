#include "kez.h"

int main(int argc, char** argv) { return kez::Dispatch(argc, argv); }
