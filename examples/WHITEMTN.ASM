; Land/water mask of cell 231/129 (71.72 W .. 71.25 W, 44.65 N .. 44.30 N)
; LWM2 polygons: lakes of the northern White Mountains, as drawn by hand
        include lwmmacros.inc

        LWMFileHeader  513, 1, 0
        LWMCellID  LWMCELL0, 231, 129

; drawing area 4, 6
        LWMDataAreaDrawPolygons  0, 0, 1, 4, 6
        LWMPoly2Ex  16, 1, 0, 0    ; pond
        LWMPoint  218, 128
        LWMPoint  227, 167
        LWMPoint  201, 192
        LWMPoint  160, 199
        LWMPoint  128, 200
        LWMPoint  96, 199
        LWMPoint  55, 192
        LWMPoint  29, 167
        LWMPoint  38, 128
        LWMPoint  60, 89
        LWMPoint  73, 64
        LWMPoint  91, 57
        LWMPoint  128, 56
        LWMPoint  165, 57
        LWMPoint  183, 64
        LWMPoint  196, 89
        LWMDataAreaEnd

; drawing area 12, 20
        LWMDataAreaDrawPolygons  0, 0, 1, 12, 20
        LWMPoly2Ex  8, 1, 0, 0
        LWMPoint  104, 80
        LWMPoint  96, 108
        LWMPoint  64, 112
        LWMPoint  32, 108
        LWMPoint  24, 80
        LWMPoint  40, 52
        LWMPoint  64, 48
        LWMPoint  88, 52
        LWMPoly2Ex  12, 1, 0, 0    ; second basin
        LWMPoint  240, 160
        LWMPoint  242, 193
        LWMPoint  210, 207
        LWMPoint  180, 208
        LWMPoint  150, 207
        LWMPoint  118, 193
        LWMPoint  120, 160
        LWMPoint  138, 127
        LWMPoint  150, 113
        LWMPoint  180, 112
        LWMPoint  210, 113
        LWMPoint  222, 127
        LWMDataAreaEnd

; drawing area 25, 28
        LWMDataAreaDrawPolygons  0, 0, 1, 25, 28
        LWMPoly2  4, 1, 0, 0
        LWMPoint  0, 0
        LWMPoint  256, 0
        LWMPoint  256, 256
        LWMPoint  0, 256
        LWMDataAreaEnd

; drawing area 30, 31
        LWMDataAreaDrawPolygons  0, 0, 1, 30, 31
        LWMPoly2Ex  10, 1, 0, 0    ; near the south-east corner
        LWMPoint  250, 60
        LWMPoint  248, 91
        LWMPoint  214, 100
        LWMPoint  186, 100
        LWMPoint  152, 91
        LWMPoint  150, 60
        LWMPoint  167, 29
        LWMPoint  183, 20
        LWMPoint  217, 20
        LWMPoint  233, 29
        LWMDataAreaEnd

        end
