/*
 * Runs the program and turns an exception that escapes it into exit code 1.
 */
#include <windows.h>

#include <exception>

#include "ui/win/startup.hpp"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
    try {
        return vorn::ui::run_program(instance, show_command);
    } catch (...) {
        return 1;
    }
}
