        LWMPoly3Ex  0, 1, 0,  50, 0, 306, 0
 
 

      LWMPoint3   1,  2,  300
      LWMPoint3   3,  4,  50
        LWMPoly3Ex  1, 1, 0,  50, 0, 306, 0
 
      LWMPoint3   5,   6,   150
 

