/*
 * Hands the command line to the application and returns its result.
 */
#include "ui/app/VantyrApp.h"

int main(int argc, char** argv)
{
    return vantyr::VantyrApp::run(argc, argv);
}
