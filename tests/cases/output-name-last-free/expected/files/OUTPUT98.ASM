        LWMPoly3Ex  1, 1, 0,  0, 0, 0, 0
 
      LWMPoint3   1,   2,   0
 



