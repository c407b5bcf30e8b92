; kept: a whole-line comment
        LWMDataAreaDrawPolygons  0, 0, 1, 4, 6   ; kept behind an unchanged statement
        LWMPoly2Ex  3, 1, 0, 0    ; dropped: behind the polygon header
        LWMPoint  10, 20 ; dropped: behind a point
; moved: inside the polygon, comes out before its header
label1:
        LWMPoint  30, 40
        nop ; lwmpoint 99, 99 is only a comment
        LWMPoint  50, 60   ; dropped: behind the last point
        LWMDataAreaEnd ; kept
        nop ; lwmpoly2ex 5, 1, 0, 0 is only a comment
;lwmpoly2ex 5, 1, 0, 0
