        LWMPoly3Ex  2, 1, 0,  0, 0, 9999, 0
 
      LWMPoint3   1,   1,   2
      LWMPoint3   2,   2,   128
 

        nop ; LWMPoint3 1, 2, 9999
        LWMPoint3 7
