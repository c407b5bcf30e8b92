        LWMPoly3Ex  2, 1, 0,  100, 0, 356, 0
 
      LWMPoint3   1,   2,   0
      LWMPoint3   3,   4,   20
 


