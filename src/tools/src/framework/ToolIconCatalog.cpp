// The tools' pictures: 24-unit line drawings in black (outlines 1.5 wide, faint fills at 0.22
// opacity, small solid details) and the 32-pixel crosshair of precision pointers. Each
// pointer-style picture puts its working point where its tool's hot spot is.
#include "tools/ToolIcons.h"

namespace tools {

// Holds every built-in picture as SVG text under a text key, and FindToolIconSvg searches it in
// order for an exact key match, so with a repeated key the first entry wins. The adjacent literals
// of an entry join into one string. Nothing is parsed here: a malformed drawing shows up only when
// LoadToolIconSvg reads it, which ends the program. The renderers keep only alpha from these
// drawings, so opacity matters and the black does not. The crosshair's arms stop at 7 and resume
// at 12 on both axes, centred on 9.5, which the fixed hot spot of precision pointers relies on.
const ToolIconTable ToolIconCatalog = {{
    {"cursors/crosshair",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32" width="32" height="32">)svg"
     R"svg(<polyline points="3,9.5 7,9.5" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="12,9.5 16,9.5" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="9.5,3 9.5,7" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="9.5,12 9.5,16" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/arc",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<polyline points="3,17 3.17,15.24 3.69,13.56 4.52,12 5.64,10.64 7,9.52 8.56,8.69 10.24,8.17 12,8 13.76,8.17 15.44,8.69 17,9.52 18.36,10.64 19.48,12 20.31,13.56 20.83,15.24 21,17" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="3,17 21,17" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<circle cx="3" cy="17" r="1.5" fill="#000"/>)svg"
     R"svg(<circle cx="21" cy="17" r="1.5" fill="#000"/>)svg"
     R"svg(<circle cx="12" cy="8" r="1" fill="#000"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/bevel",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<polygon points="3,21 19,21 19,19 13,5 3,5" fill="#000" fill-opacity="0.22" fill-rule="evenodd"/>)svg"
     R"svg(<polygon points="3,21 19,21 19,19 13,5 3,5" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polygon points="13,5 19,19 17.6,19.6 11.6,5.6" fill="#000" fill-rule="evenodd"/>)svg"
     R"svg(<polyline points="13,5 19,5 19,19" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="17,5 16.92,5.77 16.7,6.52 16.34,7.2 15.85,7.81 15.26,8.3 14.58,8.68" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/chamfer",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<polygon points="3,21 19,21 19,11 11,3 3,3" fill="#000" fill-opacity="0.22" fill-rule="evenodd"/>)svg"
     R"svg(<polygon points="3,21 19,21 19,11 11,3 3,3" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polygon points="14,1 22,1 22,9" fill="#000" fill-opacity="0.22" fill-rule="evenodd"/>)svg"
     R"svg(<polygon points="14,1 22,1 22,9" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/circle",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<circle cx="12" cy="12" r="8" fill="#000" fill-opacity="0.22"/>)svg"
     R"svg(<circle cx="12" cy="12" r="8" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<circle cx="12" cy="12" r="1.5" fill="#000"/>)svg"
     R"svg(<polyline points="12,12 17.66,6.34" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<circle cx="17.66" cy="6.34" r="1.2" fill="#000"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/dimension",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<polyline points="4,5 4,19" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="20,5 20,19" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="5,12 19,12" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polygon points="4,12 8,9.8 8,14.2" fill="#000" fill-rule="evenodd"/>)svg"
     R"svg(<polygon points="20,12 16,9.8 16,14.2" fill="#000" fill-rule="evenodd"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/eraser",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<polygon points="4,20 11,20 14.5,16.5 7.5,16.5" fill="#000" fill-opacity="0.22" fill-rule="evenodd"/>)svg"
     R"svg(<polygon points="4,20 11,20 20,11 13,11" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="7.5,16.5 14.5,16.5" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="13,22 21,22" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/extrude",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<polygon points="3,16 12,20 21,16 12,12" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="3,16 3,18 12,22 21,18 21,16" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polygon points="7,8 12,10.5 17,8 12,5.5" fill="#000" fill-opacity="0.22" fill-rule="evenodd"/>)svg"
     R"svg(<polygon points="7,8 12,10.5 17,8 12,5.5" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="7,8 7,14" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="12,10.5 12,16.5" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="17,8 17,14" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="12,4.5 12,2" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polygon points="12,1 13.4,3.2 10.6,3.2" fill="#000" fill-rule="evenodd"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/fillet",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<polygon points="3,21 19,21 19,13 18.88,11.44 18.51,9.91 17.91,8.46 17.09,7.12 16.07,5.93 14.88,4.91 13.54,4.09 12.09,3.49 10.56,3.12 9,3 3,3" fill="#000" fill-opacity="0.22" fill-rule="evenodd"/>)svg"
     R"svg(<polygon points="3,21 19,21 19,13 18.88,11.44 18.51,9.91 17.91,8.46 17.09,7.12 16.07,5.93 14.88,4.91 13.54,4.09 12.09,3.49 10.56,3.12 9,3 3,3" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="9,13 16.07,5.93" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<circle cx="9" cy="13" r="1.3" fill="#000"/>)svg"
     R"svg(<polyline points="20,1 23,1 23,4" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/flip",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<polyline points="12,2 12,22" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polygon points="10,6 10,18 3,18" fill="#000" fill-opacity="0.22" fill-rule="evenodd"/>)svg"
     R"svg(<polygon points="10,6 10,18 3,18" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polygon points="14,6 14,18 21,18" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/freehand",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<polyline points="3,15 3.75,13.41 4.5,11.94 5.25,10.7 6,9.77 6.75,9.21 7.5,9.06 8.25,9.32 9,9.95 9.75,10.89 10.5,12.04 11.25,13.3 12,14.55 12.75,15.67 13.5,16.55 14.25,17.12 15,17.31 15.75,17.08 16.5,16.46 17.25,15.46 18,14.17 18.75,12.67 19.5,11.07 20.25,9.5 21,8.06" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<circle cx="3" cy="15" r="1.2" fill="#000"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/line",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<polygon points="9.3,18.23 17.79,9.75 14.25,6.21 5.77,14.7" fill="#000" fill-opacity="0.22" fill-rule="evenodd"/>)svg"
     R"svg(<polygon points="4,20 9.3,18.23 19.56,7.98 16.02,4.44 5.77,14.7" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="9.3,18.23 5.77,14.7" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="17.79,9.75 14.25,6.21" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polygon points="4,20 6.12,19.29 4.71,17.88" fill="#000" fill-rule="evenodd"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/material-picker",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<polygon points="8.45,17.38 13.4,12.43 11.57,10.6 6.62,15.55" fill="#000" fill-opacity="0.22" fill-rule="evenodd"/>)svg"
     R"svg(<polygon points="4,20 8.45,17.38 13.4,12.43 11.57,10.6 6.62,15.55" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polygon points="14.47,13.49 16.23,11.73 12.27,7.77 10.51,9.53" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<circle cx="16.16" cy="7.84" r="2.4" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polygon points="4,20 5.98,18.87 5.13,18.02" fill="#000" fill-rule="evenodd"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/measure",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<polygon points="2,9 22,9 22,15 2,15" fill="#000" fill-opacity="0.22" fill-rule="evenodd"/>)svg"
     R"svg(<polygon points="2,9 22,9 22,15 2,15" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="5,9 5,12" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="8,9 8,11" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="11,9 11,12" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="14,9 14,11" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="17,9 17,12" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="20,9 20,11" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/move",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<polyline points="12,5 12,19" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="5,12 19,12" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polygon points="12,2 13.9,5.2 10.1,5.2" fill="#000" fill-rule="evenodd"/>)svg"
     R"svg(<polygon points="12,22 10.1,18.8 13.9,18.8" fill="#000" fill-rule="evenodd"/>)svg"
     R"svg(<polygon points="2,12 5.2,10.1 5.2,13.9" fill="#000" fill-rule="evenodd"/>)svg"
     R"svg(<polygon points="22,12 18.8,13.9 18.8,10.1" fill="#000" fill-rule="evenodd"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/offset",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<polygon points="3,4 20,4 20,12 12,12 12,20 3,20" fill="#000" fill-opacity="0.22" fill-rule="evenodd"/>)svg"
     R"svg(<polygon points="3,4 20,4 20,12 12,12 12,20 3,20" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polygon points="6,7 17,7 17,9 9,9 9,17 6,17" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/orbit",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<circle cx="12" cy="12" r="5.5" fill="#000" fill-opacity="0.22"/>)svg"
     R"svg(<circle cx="12" cy="12" r="5.5" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="21.06,13.9 20.15,14.61 18.97,15.23 17.56,15.74 15.96,16.13 14.24,16.39 12.44,16.5 10.62,16.46 8.85,16.27 7.19,15.95 5.68,15.49" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="2.94,10.1 3.85,9.39 5.03,8.77 6.44,8.26 8.04,7.87 9.76,7.61 11.56,7.5 13.38,7.54 15.15,7.73 16.81,8.05 18.32,8.51" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polygon points="3.34,14.25 7.33,13.98 5.36,17.7" fill="#000" fill-rule="evenodd"/>)svg"
     R"svg(<polygon points="20.66,9.75 16.67,10.02 18.64,6.3" fill="#000" fill-rule="evenodd"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/paint",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<polygon points="6.9,20.07 10.58,16.68 7.32,13.42 3.93,17.1" fill="#000" fill-opacity="0.22" fill-rule="evenodd"/>)svg"
     R"svg(<polygon points="4,20 6.9,20.07 10.58,16.68 7.32,13.42 3.93,17.1" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polygon points="10.58,16.68 12.7,14.56 9.44,11.3 7.32,13.42" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polygon points="11.99,13.85 18.07,7.2 17.86,6.14 16.8,5.93 10.15,12.01" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polygon points="4,20 6.33,19.22 4.78,17.67" fill="#000" fill-rule="evenodd"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/pan",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<polygon points="11,22 9.3,18.5 9.4,11 19.8,11 19.8,15.5 18.6,19.5 17.8,22" fill="#000" fill-opacity="0.22" fill-rule="evenodd"/>)svg"
     R"svg(<polyline points="11,22 9.3,18.5 5.2,13.8 5.1,12.3 6.2,11.6 7.5,12.1 9.4,14.2 9.4,6 10.2,5.1 11.2,5.1 12,6 12,11 12,4 12.8,3.1 13.8,3.1 14.6,4 14.6,11 14.6,4.6 15.4,3.7 16.4,3.7 17.2,4.6 17.2,11.5 17.2,6.6 18,5.7 19,5.7 19.8,6.6 19.8,15.5 18.6,19.5 17.8,22" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/polygon",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<polygon points="21,12 16.5,19.79 7.5,19.79 3,12 7.5,4.21 16.5,4.21" fill="#000" fill-opacity="0.22" fill-rule="evenodd"/>)svg"
     R"svg(<polygon points="21,12 16.5,19.79 7.5,19.79 3,12 7.5,4.21 16.5,4.21" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<circle cx="12" cy="12" r="1.5" fill="#000"/>)svg"
     R"svg(<polyline points="12,12 21,12" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<circle cx="21" cy="12" r="1.2" fill="#000"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/rectangle",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<polygon points="4,6 20,6 20,18 4,18" fill="#000" fill-opacity="0.22" fill-rule="evenodd"/>)svg"
     R"svg(<polygon points="4,6 20,6 20,18 4,18" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="4,18 20,6" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<circle cx="4" cy="18" r="1.5" fill="#000"/>)svg"
     R"svg(<circle cx="20" cy="6" r="1.5" fill="#000"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/rotate",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<polyline points="16,5.07 17.66,6.34 18.93,8 19.73,9.93 20,12 19.73,14.07 18.93,16 17.66,17.66 16,18.93 14.07,19.73 12,20 9.93,19.73 8,18.93 6.34,17.66 5.07,16 4.27,14.07 4,12 4.27,9.93" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polygon points="5.07,8 6.23,11.42 2.36,10.38" fill="#000" fill-rule="evenodd"/>)svg"
     R"svg(<circle cx="12" cy="12" r="1.5" fill="#000"/>)svg"
     R"svg(<polyline points="12,12 20,12" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/scale",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<polygon points="3,5 19,5 19,21 3,21" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polygon points="3,13 11,13 11,21 3,21" fill="#000" fill-opacity="0.22" fill-rule="evenodd"/>)svg"
     R"svg(<polygon points="3,13 11,13 11,21 3,21" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="11,13 16.5,7.5" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polygon points="18.5,5.5 17.65,8.89 15.11,6.35" fill="#000" fill-rule="evenodd"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/section-plane",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<polygon points="2,14 8,5 22,8 16,17" fill="#000" fill-opacity="0.22" fill-rule="evenodd"/>)svg"
     R"svg(<polygon points="2,14 8,5 22,8 16,17" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="9,11 9,19.5" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="15,12 15,19.5" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polygon points="9,22.5 7.1,19.3 10.9,19.3" fill="#000" fill-rule="evenodd"/>)svg"
     R"svg(<polygon points="15,22.5 13.1,19.3 16.9,19.3" fill="#000" fill-rule="evenodd"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/select",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<polygon points="5,2.5 5,19 9,15.5 11.8,21.5 14.3,20.3 11.6,14.5 16.8,14.3" fill="#000" fill-opacity="0.22" fill-rule="evenodd"/>)svg"
     R"svg(<polygon points="5,2.5 5,19 9,15.5 11.8,21.5 14.3,20.3 11.6,14.5 16.8,14.3" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polygon points="5,2.5 5,6.5 7.83,5.33" fill="#000" fill-rule="evenodd"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/sweep",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<polyline points="6,18 6.16,15.97 6.64,13.98 7.42,12.1 8.48,10.36 9.81,8.81 11.36,7.48 13.1,6.42 14.98,5.64 16.97,5.16 19,5" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="9,18 9.12,16.44 9.49,14.91 10.09,13.46 10.91,12.12 11.93,10.93 13.12,9.91 14.46,9.09 15.91,8.49 17.44,8.12 19,8" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="3,18 3.2,15.5 3.78,13.06 4.74,10.74 6.06,8.6 7.69,6.69 9.6,5.06 11.74,3.74 14.06,2.78 16.5,2.2 19,2" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="19,2 19,8" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<circle cx="6" cy="18" r="3" fill="#000" fill-opacity="0.22"/>)svg"
     R"svg(<circle cx="6" cy="18" r="3" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/text",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<polygon points="8,3 21,3 21,12 8,12" fill="#000" fill-opacity="0.22" fill-rule="evenodd"/>)svg"
     R"svg(<polygon points="8,3 21,3 21,12 8,12" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="10.5,6 18.5,6" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="10.5,9 16,9" fill="none" stroke="#000" stroke-width="1" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polyline points="10,12 4.5,18.5" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<circle cx="4" cy="19" r="1.5" fill="#000"/>)svg"
     R"svg(</svg>)svg"},
    {"icons/zoom",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)svg"
     R"svg(<circle cx="10" cy="10" r="6.5" fill="#000" fill-opacity="0.22"/>)svg"
     R"svg(<circle cx="10" cy="10" r="6.5" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)svg"
     R"svg(<polygon points="16.43,14.31 21.31,19.19 19.19,21.31 14.31,16.43" fill="#000" fill-rule="evenodd"/>)svg"
     R"svg(</svg>)svg"},
}};

}  // namespace tools
