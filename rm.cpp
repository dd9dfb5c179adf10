/*
 * Prints the display's resource manager string in brackets, or [null] without one.
 */
#include <X11/Xlib.h>
#include <cstdio>
int main(){Display*d=XOpenDisplay(nullptr);const char*r=XResourceManagerString(d);printf("[%s]\n",r?r:"null");}
