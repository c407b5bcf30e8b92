; kept: a whole-line comment
        LWMDataAreaDrawPolygons  0, 0, 1, 4, 6   ; kept behind an unchanged statement
; moved: inside the polygon, comes out before its header
        LWMPoly3Ex  3, 1, 0,  0, 0, 0, 0
 
      LWMPoint3   10,   20,   0
      LWMPoint3   30,   40,   0
      LWMPoint3   50,   60,   0
 


        LWMDataAreaEnd ; kept
        nop ; lwmpoly2ex 5, 1, 0, 0 is only a comment
;lwmpoly2ex 5, 1, 0, 0

